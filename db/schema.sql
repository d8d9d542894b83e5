-- Database BRYL of the station program: one row per batch (tb_operation_data), one row
-- per scanned label (tb_barcode), and the reference data that batches are built from
-- (tb_master_data, tb_barcode_matrix), all in schema dbo.
-- Run once by an administrator, for example: sqlcmd -S server -U admin -i db/schema.sql
-- The station reads these tables and writes rows; it never creates or alters them.

CREATE DATABASE [BRYL];
GO

USE [BRYL];
GO

-- Every text of a batch record is kept as the station sends it; the four moments are
-- DATETIME so that the database's own clock (GETDATE()) can stamp them and so that an
-- empty text reads back as 1900-01-01 00:00:00, the value the station treats as "not yet".
CREATE TABLE [dbo].[tb_operation_data] (
    [ID]                                INT IDENTITY(1,1) NOT NULL,
    [Part Name]                         NVARCHAR(255) NULL,
    [Part Number]                       NVARCHAR(255) NULL,
    [Factory Code]                      NVARCHAR(255) NULL,
    [Production Order Number]           NVARCHAR(255) NULL,
    [Batch Number]                      NVARCHAR(255) NULL,
    [Part Number Revision]              NVARCHAR(255) NULL,
    [Shift]                             NVARCHAR(255) NULL,
    [Cover Material Name]               NVARCHAR(255) NULL,
    [Cover Material Code]               NVARCHAR(255) NULL,
    [Stamping Date]                     NVARCHAR(255) NULL,
    [Stamping Date Code]                NVARCHAR(255) NULL,
    [Passivation Date]                  NVARCHAR(255) NULL,
    [Passivation Date Code]             NVARCHAR(255) NULL,
    [Plotting M/C no.]                  NVARCHAR(255) NULL,
    [Plotting M/C no. Code]             NVARCHAR(255) NULL,
    [Plotting Date]                     NVARCHAR(255) NULL,
    [Plotting Date Code]                NVARCHAR(255) NULL,
    [Tool no.]                          NVARCHAR(255) NULL,
    [Oven Machine no.]                  NVARCHAR(255) NULL,
    [Re-Oven Baking]                    NVARCHAR(255) NULL,
    [2D Barcode Quantity]               NVARCHAR(255) NULL,
    [Start Serial no.]                  NVARCHAR(255) NULL,
    [Last Serial no.]                   NVARCHAR(255) NULL,
    [Product Quantity]                  NVARCHAR(255) NULL,
    [End Serial no.]                    NVARCHAR(255) NULL,
    [FIPG Material Name]                NVARCHAR(255) NULL,
    [FIPG Material Code]                NVARCHAR(255) NULL,
    [Prepare 2D Date]                   DATETIME NULL,
    [Prepare 2D By]                     NVARCHAR(255) NULL,
    [PSA Supplier]                      NVARCHAR(255) NULL,
    [PSA Supplier Code]                 NVARCHAR(255) NULL,
    [Fiscal WW of FVMI]                 NVARCHAR(255) NULL,
    [Aluminum Mill Supplier]            NVARCHAR(255) NULL,
    [Aluminum Mill Supplier Code]       NVARCHAR(255) NULL,
    [Reserved for Supplier]             NVARCHAR(255) NULL,
    [UV Spec]                           NVARCHAR(255) NULL,
    [UV Spec Code]                      NVARCHAR(255) NULL,
    [UV no.]                            NVARCHAR(255) NULL,
    [Input 2D Barcode (Start)]          NVARCHAR(255) NULL,
    [Input 2D Barcode (End)]            NVARCHAR(255) NULL,
    [Oven Time Out Record]              DATETIME NULL,
    [Oven Time Out Record By]           NVARCHAR(255) NULL,
    [2D Barcode Reading]                NVARCHAR(255) NULL,
    [EXP_TIME_Last 2DSCAN]              DATETIME NULL,
    [EXP_TIME_Last 2DSCAN By]           NVARCHAR(255) NULL,
    [ExposureTime(Minute)_2D]           NVARCHAR(255) NULL,
    [MBB Packing Time Record by Serial] DATETIME NULL,
    [MBB Packing Time Record By]        NVARCHAR(255) NULL,
    [ExposureTime(Minute)_MBB]          NVARCHAR(255) NULL,
    CONSTRAINT [PK_tb_operation_data] PRIMARY KEY CLUSTERED ([ID])
);
GO

CREATE INDEX [IX_tb_operation_data_batch_number] ON [dbo].[tb_operation_data] ([Batch Number]);
GO

CREATE INDEX [IX_tb_operation_data_part_number] ON [dbo].[tb_operation_data] ([Part Number]);
GO

-- [Matrix ID] holds the [ID] of the batch's tb_operation_data row, 0 when none was known.
CREATE TABLE [dbo].[tb_barcode] (
    [Id]         INT IDENTITY(1,1) NOT NULL,
    [Batch no.]  NVARCHAR(255) NULL,
    [2D Barcode] NVARCHAR(255) NULL,
    [Matrix ID]  INT NULL,
    [Scan Time]  NVARCHAR(50) NULL,
    [Result]     NVARCHAR(255) NULL,
    CONSTRAINT [PK_tb_barcode] PRIMARY KEY CLUSTERED ([Id])
);
GO

CREATE INDEX [IX_tb_barcode_batch_no] ON [dbo].[tb_barcode] ([Batch no.]);
GO

-- Several small master tables stored cell by cell: the cells of one row of master table
-- [master_id] share its [row_id]; [column_name] names the field.
CREATE TABLE [dbo].[tb_master_data] (
    [master_id]   INT NULL,
    [column_name] NVARCHAR(255) NULL,
    [cell_value]  NVARCHAR(MAX) NULL,
    [row_id]      INT NULL
);
GO

-- One row per 2D-code layout; the three lists are brace lists such as {"Part Number","Batch Number"}.
CREATE TABLE [dbo].[tb_barcode_matrix] (
    [matrix_name]               NVARCHAR(100) NULL,
    [matrix_columns]            NVARCHAR(MAX) NULL,
    [matrix_columns_input]      NVARCHAR(MAX) NULL,
    [matrix_columns_input_type] NVARCHAR(MAX) NULL
);
GO
